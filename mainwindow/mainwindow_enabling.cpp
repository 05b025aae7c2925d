// Enabling of the main window's actions from the current document's state, the window title,
// the status bar and the zoom arithmetic.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <cmath>

#include "app/settings/globalsettings.h"
#include "app/util/pagesizes.h"
#include "app/util/uitext.h"
#include "document/editmode.h"
#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/preferenceshost.h"
#include "mainwindow/mainwindowform.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapetext.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

void SetEnabled(const QList<QAction*>& actions, bool enabled) {
    for (QAction* action : actions)
        action->setEnabled(enabled);
}

}  // namespace

double MainWindow::ZoomInPercent(double z, double f) {
    if (z < 0.11)
        return 100 * z + f;
    if (z < 0.5)
        return 100 * z + 10 * f;
    if (z < 20)
        return 100 * z + 25 * f;
    return -1;
}

double MainWindow::ZoomOutPercent(double z, double f) {
    if (z > 1)
        return 100 * z - 25 * f;
    if (z > 0.26)
        return 100 * z - 10 * f;
    if (z > 0.1)
        return 100 * z - f;
    return -1;
}

int MainWindow::ShownZoom(double z, double f) {
    return int(std::floor(100 * z / f + 0.5));
}

void MainWindow::m_doc_Tab_currentChanged(int index) {
    m_updating = true;
    const bool tab = index >= 0 && m_docTab->count() > 0;
    const QList<QAction*> documentScript = {ui->actionDocument_JavaScript, ui->actionDocument_Actions,
                                            ui->actionReplace_Document_Colors, ui->actionGrid, ui->actionSnap_to_Grid};
    const QList<QAction*> formActions = {ui->actionReset_Forms, ui->actionExport_Form_Data, ui->actionImport_Form_Data,
                                         ui->actionExport_Comments_Data, ui->actionImport_Comments_Data};
    const QList<QAction*> viewActions = {ui->actionZoom_In, ui->actionActual_Size, ui->actionZoom_Out, ui->actionClose,
                                         ui->menuNavigation_Panels->menuAction()};
    const QList<QAction*> pageLayout = {ui->actionPage_layout, ui->actionCrop_Pages, ui->actionRotate_Pages,
                                        ui->actionExtract_Pages_to_PDF, ui->actionImport_Pages_from_Files,
                                        ui->actionPage_Properties, ui->actionAddHeader,
                                        ui->actionManageHeaderAndFooter, ui->actionDeleteHeader,
                                        ui->menuWatermark->menuAction(), ui->menuBackground->menuAction()};
    const QList<QAction*> objectTools = {ui->actionAdd_RTF, ui->actionAdd_Text, ui->actionAdd_Image, ui->actionAdd_Line,
                                         ui->actionAdd_Rectangle, ui->actionAdd_Ellipse, ui->actionAdd_Pencil,
                                         ui->actionAdd_Link};
    const QList<QAction*> formTools = {ui->actionEdit_Tab_Order, ui->actionAdd_Edit_Box, ui->actionAdd_Check_box,
                                       ui->actionAdd_Radio_button, ui->actionAdd_Combo_box, ui->actionAdd_List_box,
                                       ui->actionAdd_Button, ui->actionAdd_Signature};
    const QList<QAction*> commentTools = {ui->actionInvisibile_Signature, ui->actionAdd_HTML,
                                          ui->actionMark_for_Redaction, ui->actionApply_Redaction,
                                          ui->actionSearch_and_Redact, ui->actionTypewriter_Comment,
                                          ui->actionCallout_Comment, ui->actionAdd_Sticky_Note};
    const QList<QAction*> commentWidgets = {ui->actionAttach_File_Comment, m_stampMenu->menuAction(),
                                            m_commentViewMenu->menuAction(), ui->actionShow_Comments_List};
    const QList<QAction*> editModes = {ui->actionEdit_Document, ui->actionEdit_Forms, ui->actionEdit_Forms_2,
                                       ui->actionEdit_Text};
    const QList<QAction*> common = {ui->actionFit_Page, ui->actionFit_Width, ui->actionContinuous,
                                    ui->actionRotate_Clockwise_90_degrees, ui->actionRotate_Counterclockwise_90_degrees,
                                    ui->actionProperties, ui->actionOCR, ui->actionOptimize_Scanned_Pages,
                                    ui->actionInsert_a_Blank_Pages, ui->menuCommentLabel->menuAction(),
                                    ui->menuMeasurements->menuAction(), ui->menuDrawingComments->menuAction(),
                                    ui->actionHighlight_Text, ui->actionStrikeout_Text, ui->actionUnderline_Text,
                                    ui->actionReplace_Pages, ui->actionEdit_Images, ui->actionEdit_Vector_Images,
                                    ui->actionSelect_Text, ui->actionTake_Snapshot, ui->actionHand_Tool,
                                    ui->actionSelect_All, ui->actionExportToCSV, ui->actionExportToExcel,
                                    ui->actionExportToWord};
    QList<QAction*> both = documentScript + formActions + viewActions + pageLayout + objectTools + formTools +
                           commentTools + commentWidgets + editModes + common;
    WatchDocumentClipboard(CurrentDocument());
    if (!tab) {
        SetEnabled(both, false);
        SetEnabled({ui->actionJavaScript_Console, ui->actionFacing_Pages, ui->actionShow_Cover_Page_During_Facing,
                    ui->actionFirst_Page, ui->actionLast_Page, ui->actionGoToPage, ui->actionNext_Page,
                    ui->actionPrevious_Page, ui->actionPrint, ui->actionSystemPrint, ui->actionSave,
                    ui->actionSave_As, ui->actionEmail, ui->actionSave_Optimized_As, ui->menuExport_to->menuAction(),
                    ui->actionOrganize_Pages, ui->actionMake_document_look_scanned, ui->actionDelete_Pages,
                    ui->actionMove_Pages},
                   false);
        ui->actionObject_Inspector->setChecked(false);
        ui->actionObject_Inspector->setEnabled(false);
    } else {
        SetEnabled(both, true);
        ui->actionObject_Inspector->setEnabled(true);
        ui->actionJavaScript_Console->setEnabled(m_enableJavascript);
    }
    ui->menuHeader_And_Footer->menuAction()->setEnabled(true);
    changePage();
    m_updating = false;
}

void MainWindow::changePage() {
    SetWindowTitle(m_docTab->GetCurrentTabText());
    UpdatePageStatusInfo();
    m_updating = true;
    QPDFDocument* doc = CurrentDocument();
    const int pageCount = doc ? doc->PageCount() : 0;
    const int current = doc ? doc->CurrentPage() : -1;
    if (pageCount >= 1) {
        SetEnabled({ui->actionMove_Pages, ui->actionDelete_Pages, ui->actionRotate_Clockwise_90_degrees,
                    ui->actionRotate_Counterclockwise_90_degrees, ui->actionSave, ui->actionSave_As,
                    ui->actionReload_File, ui->actionSave_Optimized_As, ui->menuExport_to->menuAction(),
                    ui->actionPaste, ui->actionPasteAll, ui->actionPasteAtCopyPosition, ui->actionPrint,
                    ui->actionSystemPrint, ui->actionMake_document_look_scanned, ui->actionEmail,
                    ui->actionRotate_Pages, ui->actionReplace_Pages, ui->actionOrganize_Pages,
                    m_initialsMenu->menuAction()},
                   true);
        ui->actionFit_Page->setChecked(doc->IsFitPage());
        ui->actionFit_Width->setChecked(doc->IsFitWidth());
        ui->actionContinuous->setChecked(!doc->IsSinglePage());
        ui->actionHighlight_Fields->setChecked(m_docTab->CurrentPage()->IsHighlightFields());
        ui->actionNext_View->setEnabled(doc->HasNextView());
        ui->actionPrevious_View->setEnabled(doc->HasPreviousView());
    }
    if (pageCount >= 2) {
        bool cover = false;
        const bool facing = doc->GetFacingPages(cover);
        SetEnabled({ui->actionFacing_Pages, ui->actionShow_Cover_Page_During_Facing, ui->actionGoToPage}, true);
        ui->actionFacing_Pages->setChecked(facing);
        ui->actionShow_Cover_Page_During_Facing->setChecked(cover);
        ui->actionFirst_Page->setEnabled(current != 0);
        ui->actionPrevious_Page->setEnabled(current != 0);
        ui->actionLast_Page->setEnabled(current != pageCount - 1);
        ui->actionNext_Page->setEnabled(current != pageCount - 1);
    }
    if (doc)
        ui->actionActual_Size->setChecked(ShownZoom(doc->GetZoom(), m_screenScale) == 100);
    if (pageCount < 1) {
        SetEnabled({ui->actionDelete_Pages, ui->actionMove_Pages, ui->actionRotate_Clockwise_90_degrees,
                    ui->actionRotate_Counterclockwise_90_degrees, ui->actionJavaScript_Console, ui->actionPrint,
                    ui->actionSystemPrint, ui->actionSave, ui->actionReload_File, ui->actionSave_As, ui->actionEmail,
                    ui->actionSave_Optimized_As, ui->menuExport_to->menuAction(), ui->actionPaste, ui->actionPasteAll,
                    ui->actionPasteAtCopyPosition, ui->actionReplace_Pages, ui->actionNext_View,
                    ui->actionPrevious_View},
                   false);
    }
    if (pageCount < 2) {
        SetEnabled({ui->actionNext_Page, ui->actionPrevious_Page, ui->actionFirst_Page, ui->actionLast_Page,
                    ui->actionGoToPage},
                   false);
        for (QAction* action : {ui->actionFacing_Pages, ui->actionShow_Cover_Page_During_Facing}) {
            action->setChecked(false);
            action->setEnabled(false);
        }
    }
    if (m_docTab->currentIndex() >= 0)
        CheckPermissions();
    enabledEditActions();
    CheckToolActions();
    ShowToolbarState();
    m_updating = false;
}

DocSecurityInfo MainWindow::EffectiveSecurity() const {
    QPDFDocument* doc = CurrentDocument();
    DocSecurityInfo security = doc ? doc->GetSecurity() : DocSecurityInfo();
    if (m_readOnly) {
        security.fullAccess = security.modify = security.assemble = false;
        security.permissions = 0;
    }
    return security;
}

void MainWindow::CheckPermissions() {
    QPDFDocument* doc = CurrentDocument();
    if (!doc)
        return;
    const DocSecurityInfo security = EffectiveSecurity();
    const bool restricted = !(security.fullAccess || security.permissions == -1);
    const bool xfa = doc->IsDynamicXFA();
    bool hasFields = false;
    if (CPDF_Document* engine = doc->GetCPDFDocument()) {
        CPDF_Dictionary* root = engine->GetRoot();
        CPDF_Dictionary* acroForm = root ? root->GetDictBy("AcroForm") : nullptr;
        CPDF_Array* fields = acroForm ? acroForm->GetArrayBy("Fields") : nullptr;
        hasFields = fields && fields->GetCount() > 0;
    }
    const QList<QAction*> formData = {ui->actionReset_Forms, ui->actionExport_Form_Data, ui->actionImport_Form_Data};
    const QList<QAction*> editTools = {ui->actionEdit_Vector_Images, ui->actionEdit_Images, ui->actionEdit_Text,
                                       ui->actionEdit_Forms, ui->actionEdit_Forms_2};
    const QList<QAction*> rotations = {ui->actionRotate_Clockwise_90_degrees,
                                       ui->actionRotate_Counterclockwise_90_degrees};
    if (hasFields)
        SetEnabled(formData + QList<QAction*>{ui->actionDocument_Actions, ui->actionDocument_JavaScript},
                   !restricted || security.fillForms);
    else
        SetEnabled(formData, false);
    SetEnabled(editTools, true);
    SetEnabled({ui->actionFind, ui->actionFind_Next, ui->actionSelect_Text}, !xfa);
    if (xfa)
        SetEnabled(rotations, false);
    if (!restricted && !xfa)
        return;
    if (!security.assemble || xfa)
        SetEnabled(rotations + QList<QAction*>{ui->actionDelete_Pages, ui->actionMove_Pages,
                                               ui->actionInsert_a_Blank_Pages, ui->actionPage_layout,
                                               ui->actionCrop_Pages, ui->actionRotate_Pages,
                                               ui->actionExtract_Pages_to_PDF, ui->actionImport_Pages_from_Files},
                   false);
    if (!security.modify || xfa) {
        SetEnabled({ui->actionAdd_Text, ui->actionAdd_Image, ui->actionAdd_Line, ui->actionAdd_Rectangle,
                    ui->actionAdd_Ellipse, ui->actionAdd_Pencil, ui->actionAdd_Link, ui->actionAdd_Edit_Box,
                    ui->actionAdd_Check_box, ui->actionAdd_Radio_button, ui->actionAdd_Combo_box,
                    ui->actionAdd_List_box, ui->actionAdd_Button, ui->actionAdd_Signature,
                    ui->actionInvisibile_Signature, ui->actionAdd_HTML, ui->actionDocument_Actions,
                    ui->actionDocument_JavaScript, ui->actionJavaScript_Console, ui->actionPage_Properties,
                    ui->actionOCR, ui->actionOptimize_Scanned_Pages, ui->actionAddHeader,
                    ui->actionManageHeaderAndFooter, ui->actionDeleteHeader, ui->actionReplace_Pages,
                    ui->menuHeader_And_Footer->menuAction(), ui->menuWatermark->menuAction(),
                    ui->menuBackground->menuAction(), ui->actionMark_for_Redaction, ui->actionApply_Redaction,
                    ui->actionSearch_and_Redact, ui->actionPasteAll},
                   false);
        if (xfa || m_readOnly)
            SetEnabled({ui->actionEdit_Document, ui->actionSave_Optimized_As}, false);
        SetEnabled(editTools, false);
    }
    if (!security.annotate || xfa)
        SetEnabled({ui->actionTypewriter_Comment, ui->actionCallout_Comment, ui->actionAdd_Sticky_Note,
                    ui->menuCommentLabel->menuAction(), ui->actionAttach_File_Comment, ui->actionShow_Comments_List,
                    ui->menuMeasurements->menuAction(), ui->menuDrawingComments->menuAction(),
                    ui->actionHighlight_Text, ui->actionStrikeout_Text, ui->actionUnderline_Text,
                    ui->actionExport_Comments_Data, ui->actionImport_Comments_Data},
                   false);
    if (!security.copy)
        SetEnabled({ui->menuExport_to->menuAction(), ui->actionCopy}, false);
    if (xfa)
        ui->actionCopy->setEnabled(false);
    if (!security.print)
        SetEnabled({ui->actionPrint, ui->actionSystemPrint, ui->actionMake_document_look_scanned}, false);
    if (security.fillForms && !xfa)
        return;
    if (xfa)
        ui->actionReset_Forms->setEnabled(true);
    SetEnabled({ui->actionExport_Form_Data, ui->actionImport_Form_Data}, false);
}

void MainWindow::enabledEditActions() {
    QPDFDocument* doc = CurrentDocument();
    const bool tab = m_docTab->currentIndex() >= 0 && doc;
    const int mode = doc ? doc->GetEditMode() : m_docTab->GetEditMode();
    const QList<QAction*> align = {ui->actionSet_Fit_to_Page_Shape, ui->menuAlign_Objects->menuAction(),
                                   ui->actionAlign_Left, ui->actionAlign_Right, ui->actionAlign_Top,
                                   ui->actionAlign_Bottom, ui->actionAlign_Center_Horizontal,
                                   ui->actionAlign_Center_Vertical};
    bool back = false, front = false;
    if (mode == EditHand || mode == EditSelectText) {
        // Viewing modes: the page's text selection and a focused form field decide.
        bool remove = false, copy = false, paste = false;
        if (doc)
            doc->GetEditActionState(remove, copy, paste);
        ui->actionCopy->setEnabled(copy);
        SetEnabled({ui->actionDelete_Object, ui->actionCut, ui->actionSet_layer_to_selected_objects,
                    ui->actionDelete_across_pages},
                   remove);
        // A picked comment: Delete removes it (the page's DeleteSelection).
        if (!remove && doc && doc->HasPickedComment())
            ui->actionDelete_Object->setEnabled(true);
        SetEnabled({ui->actionPaste, ui->actionPasteAtCopyPosition}, paste);
        ui->actionSelect_All->setEnabled(paste || (tab && !doc->IsDynamicXFA()));
        SetEnabled(align, false);
        SetEnabled({ui->actionSend_to_Back, ui->actionSend_Backward, ui->actionBring_Forward,
                    ui->actionBring_to_Front, ui->actionPasteAll},
                   false);
    } else {
        bool selected = false, deletable = false;
        const int count = doc ? doc->CountSelectedObjects(selected, deletable) : 0;
        ui->actionCopy->setEnabled(count != 0);
        SetEnabled({ui->actionDelete_Object, ui->actionDelete_across_pages}, deletable);
        SetEnabled(align + QList<QAction*>{ui->actionCut, ui->actionSet_layer_to_selected_objects}, selected);
        if (doc)
            doc->GetZOrderState(back, front);
        SetEnabled({ui->actionSend_to_Back, ui->actionSend_Backward}, back);
        SetEnabled({ui->actionBring_to_Front, ui->actionBring_Forward}, front);
    }
    ui->actionUndo->setEnabled(doc && doc->CanUndo());
    ui->actionRedo->setEnabled(doc && doc->CanRedo());
    if (tab) {
        ui->actionSave->setEnabled(true);
        const DocSecurityInfo security = EffectiveSecurity();
        const bool restricted = !(security.fullAccess || security.permissions == -1);
        if (m_readOnly || (restricted && !security.modify))
            SetEnabled({ui->actionDelete_Object, ui->actionCut, ui->actionPaste, ui->actionPasteAtCopyPosition,
                        ui->actionPasteAll},
                       false);
        if (restricted && !security.copy)
            ui->actionCopy->setEnabled(false);
    }
}

void MainWindow::changeShapes() {
    ui->statusBar->clearMessage();
    QPDFDocument* doc = CurrentDocument();
    int index = -1;
    PDFShape* shape = doc && m_docTab->currentIndex() >= 0 ? doc->GetActiveShape(index) : nullptr;
    if (!shape) {
        UpdatePageStatusInfo();
    } else {
        m_statusLabel->setText(
            ShapeStatusText(shape, GlobalSettings::GetObjectInspectorUnits(GlobalSettings::Instance())) +
            SelectionCountText(doc));
    }
    enabledEditActions();
}

// " | Selected Objects: n" when more than one object is selected, else nothing.
QString MainWindow::SelectionCountText(QPDFDocument* doc) {
    bool selected = false, deletable = false;
    const int count = doc->CountSelectedObjects(selected, deletable);
    if (count < 2)
        return QString();
    return QStringLiteral(" | ") + tr("Selected") + QLatin1Char(' ') + UiText::Objects() +
           QStringLiteral(": ") + QString::number(count);
}

QString MainWindow::ShapeStatusText(PDFShape* shape, const QString& units) {
    switch (shape->GetKind()) {
        case ShapeKindText: {
            auto* text = static_cast<PdfShapeText*>(shape);
            return tr("Text") + QStringLiteral(" | ") + tr("Characters") + QStringLiteral(": ") +
                   QString::number(text->CountChars()) + QStringLiteral(" | ") + tr("Font type") +
                   QStringLiteral(": ") + text->GetFontTypeName() + QStringLiteral(" | ") +
                   (text->IsFontEmbeddedOrType3() ? tr("Font Embedded") : tr("Font Not Embedded"));
        }
        case ShapeKindImage: {
            auto* image = static_cast<PdfShapeImage*>(shape);
            const QSize pixels = image->GetPixelSize();
            // The pixel counts read as points; inches and millimetres divide them as such.
            auto length = [&units](int value) {
                if (units == QLatin1String("Inches"))
                    return QString::number(value / 72.0, 'f', 2) + QStringLiteral(" in");
                if (units == QLatin1String("Millimeters"))
                    return QString::number(value / 2.83464567, 'f', 2) + QStringLiteral(" mm");
                return QString::number(value) + QStringLiteral(" pt");
            };
            return tr("Image") + QStringLiteral(" | ") + tr("Width") + QStringLiteral(": ") +
                   length(pixels.width()) + QLatin1Char(' ') + tr("Height") + QStringLiteral(": ") +
                   length(pixels.height()) + QLatin1Char(' ') + tr("Filter") + QStringLiteral(": ") +
                   image->GetImageFilter();
        }
        case ShapeKindPath:
            return tr("Path");
        case ShapeKindShading:
            return tr("Shading");
        case ShapeKindAnnotation:
            return static_cast<AnnotShape*>(shape)->GetSubtypeName();
        default:
            return QString();
    }
}

QString MainWindow::PageSizeStatusText(double width, double height, const QString& units) {
    const QString name = StandardPageSizeName(QSizeF(width, height), Points);
    if (!name.isEmpty())
        return QLatin1Char(' ') + tr("Format") + QStringLiteral(": ") + name;
    QString suffix;
    const MeasureUnit unit = UnitFromName(units);
    const double w = ConvertUnits(width, Points, unit, suffix);
    const double h = ConvertUnits(height, Points, unit, suffix);
    return QStringLiteral(" | ") + tr("Width") + QStringLiteral(": ") + QString::number(w, 'g', 6) + suffix +
           QLatin1Char(' ') + tr("Height") + QStringLiteral(": ") + QString::number(h, 'g', 6) + suffix;
}

void MainWindow::UpdatePageStatusInfo() {
    ui->statusBar->clearMessage();
    QPDFDocument* doc = CurrentDocument();
    if (m_docTab->currentIndex() < 0 || !doc || doc->PageCount() < 1) {
        m_statusLabel->clear();
        m_pageLabel->clear();
        return;
    }
    const int page = qBound(0, doc->CurrentPage(), doc->PageCount() - 1);
    const int mode = doc->GetEditMode();
    QString text = tr("Page") + QLatin1Char(' ') + QString::number(page + 1) + QLatin1Char('/') +
                   QString::number(doc->PageCount());
    if (mode != EditSelectText)
        text += PageSizeStatusText(doc->PageWidth(page), doc->PageHeight(page),
                                   GlobalSettings::GetUnits(GlobalSettings::Instance()));
    if (mode == EditHand || mode == EditSelectText) {
        m_pageLabel->clear();
    } else {
        text += QLatin1Char(' ') + UiText::Objects() + QStringLiteral(": ") +
                QString::number(doc->CountEditableShapes()) + SelectionCountText(doc);
    }
    m_statusLabel->setText(text);
}

void MainWindow::on_actionFull_Screen_triggered() {
    setUpdatesEnabled(false);
    if (ui->actionFull_Screen->isChecked()) {
        ui->actionStatusbar->setChecked(false);
        ui->actionShowMenu->setChecked(false);
        ui->menuBar->hide();
        if (m_preferencesHost)
            m_preferencesHost->SetToolbarsHidden(true);
        showFullScreen();
    } else {
        ui->actionStatusbar->setChecked(true);
        ui->actionShowMenu->setChecked(true);
        ui->menuBar->show();
        if (m_preferencesHost)
            m_preferencesHost->SetToolbarsHidden(false);
        showMaximized();
    }
    setUpdatesEnabled(true);
}
